/*
 * Supplies the Chinese wording for the line database, from connection errors and command help to
 * the settings dialog. The table is built on the first lineDbTexts() call and shared by reference
 * after that.
 */
#include "editions/LineDbTexts.h"

namespace kelvor::editions {

const LineDbTexts& lineDbTexts() {
    // Numbered places leave word order free: BadUriValue has %1 in mid-sentence, where the English
    // text ends with it. A number must keep its meaning, though, since the caller fills both
    // editions alike. MenuLineDatabase carries its access key as (&D) after the caption, because
    // the Chinese characters offer no letter to mark; the key is D in both editions. Commands,
    // options and URI forms are typed literally and stay as they are.
    static const LineDbTexts texts{
        .BadUri = "产线数据库须以 postgresql:// 连接 URI 给出。",
        .PasswordInUri =
            "产线数据库 URI 含有密码：密码不会被保存。请写入 ~/.pgpass 或 PGPASSWORD，"
            "或使用客户端证书。",
        .UnknownUriKeyword = "产线数据库 URI 含有未知关键字：%1。",
        .BadUriValue = "产线数据库 URI 中 %1 的值无法使用。",
        .NoDriver = "未安装 Qt SQL 的 PostgreSQL 驱动（Debian：libqt6sql6-psql）。",
        .CannotConnect = "无法连接产线数据库 %1：%2",
        .Failed = "产线数据库 %1，%2：%3",
        .SettingsNotSaved = "无法将产线数据库设置保存到 %1。",
        .DatabaseHelp =
            "产线数据库的 libpq URI（postgresql://user@host/db），作为本工位的设置保存；"
            "空 URI 表示关闭。",
        .StationHelp = "本工位在产线数据库中的名称（默认：主机名）。",
        .ReserveAheadHelp = "数据库可用时预留的序列号数量，数据库不可用时使用（0：不预留）。",
        .DbUsage = "db 需要 init URI 或 status。",
        .DbCommandHelp = "init URI：以所有者身份建立或更新结构；status：本工位所见。",
        .NoDatabase = "未配置产线数据库：请给出 --database URI。",
        .InitDone = "产线数据库 %1：结构版本 %2（本次执行 %3 步）。",
        .InitUpToDate = "产线数据库 %1：结构版本 %2，已是最新。",
        .StatusLine = "产线数据库 %1：以 %2 连接，PostgreSQL %3，结构版本 %4。",
        .StatusCounts = "工位 %1：%2 条记录；整条产线：%3 条记录，%4 个工位，%5 个序列号系列。",
        .StatusNoSchema = "产线数据库 %1：尚无结构（请以所有者身份执行 db init）。",
        .StatusWaiting = "本工位日志中待发送的记录：%1。",
        .StationLine = "工位 %1，产线数据库 %2：%3 条记录待发送。",
        .Unreachable = "无法连接产线数据库：%1",
        .NoNumbers = "没有产线数据库不分配序列号：%1",
        .UsingAhead = "使用预留的序列号（剩余 %1 个）。",
        .NeedsSeries = "作业的序列号系列没有标识；请重新保存作业。",
        .ProgrammerSideRefused =
            "使用产线数据库时序列号由计算机写入（在线序列号）：编程器自计的序列号无法在工位间共享"
            "。",
        .BadReserveAhead = "--reserve-ahead %1：请给出 0..%2。",
        .MenuLineDatabase = "产线数据库(&D)...",
        .DialogTitle = "产线数据库",
        .UriLabel = "数据库 URI：",
        .UriHint = "postgresql://station@host/line（不含密码：~/.pgpass）",
        .StationLabel = "工位名称：",
        .ReserveAheadLabel = "预留序列号数量：",
        .TestConnection = "测试连接",
        .TestPassed = "已连接 %1，结构版本 %2。",
        .StateOff = "",
        .StateConnected = "产线数据库：已连接",
        .StateWaiting = "产线数据库：已连接，%1 条记录待发送",
        .StateDown = "产线数据库：无法连接，%1 条记录待发送",
    };
    // The reference points to a static, so it stays valid after the call.
    return texts;
}

}  // namespace kelvor::editions
