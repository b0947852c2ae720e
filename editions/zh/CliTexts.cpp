/*
 * Supplies the Chinese wording of the command-line programmer: help, argument errors, refusals and
 * progress lines. cliTexts() builds one table on its first call and returns the same object
 * afterwards. Command words, option names and choice values stay untranslated, because they are
 * what the user types. Messages are often built in two steps, with one entry's text filled into
 * another's %s.
 */
#include "editions/CliTexts.h"

namespace kelvor::editions {

const CliTexts& cliTexts() {
    // Places are printf-style and unnumbered, so each sentence must take its arguments in the
    // caller's order and with the right types. Texts with "--%s" supply the dashes themselves, so
    // the option name goes in bare: BadValue with "abc", "sn-start" and ReasonNotInteger reads
    // 值“abc”不适用于 --sn-start：不是整数. The Reason entries therefore have no closing stop. TooManyPorts
    // is given its limit, while PortHelp and FourOfMore spell out four, so a new limit touches all
    // three. The exit codes listed in Description must match what the program returns.
    static const CliTexts texts{
        .Description =
            "Kelvor840GPX 命令行编程器：对连接的芯片编程，并以退出码作答\n"
            "（0 成功，1 有通道失败，2 用法或输入错误，3 未找到编程器，130 被中断）。",
        .CommandHelp =
            "list | auto | download | blank | erase | program | verify | read | save-job PATH | "
            "chips [PATTERN] | "
            "db init URI | db status | report",
        .PortHelp =
            "编程器：设备路径，或模拟编程器的链接名或路径；最多重复四次"
            "（按顺序为通道 1..4）。默认：列出的所有编程器。",
        .ChipHelp = "芯片型号（目录中的名称，不区分大小写）。",
        .FileHelp = "目标文件（Intel HEX、S-record、二进制；Si4010 用 NBF）。",
        .JobHelp =
            "工程文件（芯片、目标文件、选项、序列号状态）；同时给出的 --chip、--file "
            "和工程选项优先。",
        .OutputHelp = "read：把芯片存储器写成二进制文件（地址 0..FlashEnd）。",
        .JsonHelp = "在标准输出上以 JSON 输出事件，每行一个对象。",
        .ZhHelp = "中文版的文字和行为。",
        .InterfaceHelp = "编程接口：c2 或 jtag。",
        .VoltageHelp = "目标电压：3.3 或 5。",
        .NoLockHelp = "auto：校验后不写加密锁字节。",
        .LockByteHelp = "加密锁字节。",
        .SnStartHelp = "起始序列号（启用序列号功能）。",
        .SnGainHelp = "序列号增量（启用序列号功能）。",
        .SnAddressHelp = "序列号地址（启用序列号功能）。",
        .SnOnlineHelp = "在线序列号：序列号写入映像。",
        .SnBigEndianHelp = "序列号按大端字节序。",
        .QuantityHelp = "数量控制：编程 N 片后停止。",
        .PowerOnHelp = "上电时间（毫秒）。",
        .AutoDetectHelp = "自动检测芯片，及其插入和拔出稳定时间。",
        .OnDifferenceHelp = "校验不一致时的回答：abort（默认）或 continue。",
        .NoCommand =
            "未给出命令（list、auto、download、blank、erase、program、verify、read、save-"
            "job、chips）",
        .UnknownCommand = "未知命令“%s”",
        .ExtraArguments = "多余的参数“%s”",
        .BadChoice = "值“%s”不适用于 --%s（应为 %s）",
        .BadValue = "值“%s”不适用于 --%s：%s",
        .TooManyPorts = "最多 %d 个编程器（--port）",
        .ChipNeeded = "%s 需要芯片型号（--chip）",
        .UnknownChip = "未知芯片“%s”",
        .FileNeeded = "%s 需要目标文件（--file）",
        .FileRefused = "无法使用目标文件 %s：%s",
        .OutputNeeded = "read 需要输出文件（--output）",
        .OutputFailed = "无法写入 %s：%s",
        .OutputWritten = "> 芯片存储器已写入 %s",
        .AcceptChangedHelp =
            "--job：即使工程保存后目标文件已改变（大小、时间或校验和）也照样使用。",
        .LogDirHelp = "生产记录的文件夹（每天一个 CSV 文件）。默认：程序本地数据文件夹下的 logs/。",
        .JobChangedRefused =
            "工程 %s：目标文件 %s 在工程保存后已改变（大小、时间或校验和）；"
            "如要按现在的文件使用，请加 --accept-changed-file",
        .JobChangedAccepted = "> 目标文件 %s 按现在的内容使用（--accept-changed-file）。",
        .JobSaved = "> 工程已保存：%s",
        .JobPathNeeded = "save-job 需要要写入的工程文件路径",
        .OtherEdition = "无法启动中文版（%s）",
        .NoProgrammer = "未找到编程器",
        .PortSilent = "> 通道 %d：%s 上没有编程器应答",
        .ListLine = "%s\t通道 %d\t%s",
        .NotRun = "> 通道 %d：命令未启动",
        .Refused = "拒绝：%s",
        .DifferenceAnswerYes = "%s（继续）",
        .DifferenceAnswerAbort = "%s（中止）",
        .CommandNotOffered = "%s 不适用于芯片 %s",
        .ReasonNotInteger = "不是整数",
        .ReasonRange = "超出 %d..%d",
        .ReasonTooLong = "超过 %d 个字符",
        .ReasonPair = "应为 IN_MS,OUT_MS",
        .ReasonFixed = "该芯片固定此选项",
        .ReasonNoFolder = "文件夹 %s 不存在或不可写",
        .Interrupted = "> 已中断：放弃正在进行的请求并关闭端口。",
        .NoLogHelp = "不保存生产记录（仅供调试：芯片不可追溯）。",
        .SerialHelp = "verify：芯片中的序列号（在线序列号），在序列号地址处比较。",
        .ForceHelp =
            "替换已存在的文件：read 的 --output 文件，或 save-job 的工程文件（其序列重新开始）。",
        .JobExists = "%s 已存在：覆盖它会使其序列重新开始；如确需覆盖请加 --force。",
        .SnStartNeeded =
            "%s 是从 %s 另存的新工程：它有自己的序列；请用 --sn-start 给出第一个序列号。",
        .SnStartBehind = "--sn-start %s 落后于 %s 的序列（已到 %s）：已发出的序列号不会再发。",
        .PortRefused = "拒绝使用端口 %s：%s",
        .ReadChannelOne = "> 通道 %d：读取只读通道 1 的芯片；未运行",
        .FourOfMore = "找到 %d 个编程器；使用前四个：%s",
        .OutputExists = "%s 已存在；如要替换请加 --force",
        .PortHungUp = "> 通道 %d：%s 上的编程器在命令开始前断开",
        .LockHelp = "verify：校验通过后写入加密锁字节。",
        .Conflicting = "--%s 与 --%s 相互矛盾；只能给其中一个",
        .DidYouMean = "%s；是否要用 %s？",
        .SuggestLastJoin = " 或 ",
        .QuietHelp = "只显示结果和问题。",
        .VerboseHelp = "另在标准错误上以字节显示每个请求和应答。",
        .VersionHelp = "显示版本。",
        .ChipsHeader = "名称\t系列\tFLASH",
        .NoChipMatches = "没有芯片匹配 \"%s\"",
        .WrongFileKind = "%s（芯片 %s 使用 %s）",
        .ReasonRange32 = "超出范围 -0x80000000..0xFFFFFFFF",
    };
    // The table lives until the program ends, so callers may keep the reference and pass its texts
    // on while formatting.
    return texts;
}

}  // namespace kelvor::editions
