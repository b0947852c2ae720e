#include "upgrade_tool/UpgradeTexts.h"

#include <cstdio>
#include <cstring>

namespace kelvor::upgrade {

namespace {

constexpr UpgradeTexts kTexts = {
    "KElvor840Qz Firmware Upgrade",
    "Kelvor840GPX Firmware Upgrade Wizard - RV0",
    "Kelvor840GPX Firmware Upgrade Wizard - RV6",
    "退出",
    "Exit Application",
    "下载更新",
    "下载目标程序到编程器的FLASH中",
    "校验",
    "目标MCU编程结果校验",
    "设备......",
    "选择通讯设备",
    "选择通讯设备：",
    "请选择通讯口......",
    "刷新列表",
    "查找设备",
    "Clear Info",
    {"WenQuanYi Micro Hei Mono", "Noto Sans Mono CJK SC", "宋体", "SimSun", "DejaVu Sans Mono"},
    "&File",
    "E&xit",
    "&Execute",
    "&Upgrade",
    "&Verification",
    "&Help",
    "About",
    "KElvor840Qz Firmware Upgrade",

    {
        " *        Add SiM3Uxx ARM Chip Support         *",
        " *---------------------------------------------*",
        " *  Kelvor840GPX Firmware Upgrade, 2019-04-10  *",
        " * Modify Compatible for different Version and *",
        " *  Modify Si4010 when More Nbf large than 8K  *",
        " *                                             *",
    },
    " *         更新区 CheckSum 1 = 0x%0.4x          *",
    " *         更新区 CheckSum 2 = 0x%0.4x          *",
    " *---------------------------------------------*",

    "无可用的USB设备",
    "KNV3: ",
    "KNV1: ",
    "设备不匹配，请检查并确认",
    "未发现设备!，请检查连接！",
    "串口错误!",

    "找不到固件数据文件，不能更新或校验：%s",
    "固件数据文件已损坏，不能更新或校验：%s",
    "固件数据文件没有有效的签名，不能更新或校验：%s",
    "使用固件数据文件：%s（%s，版本 %s）",
    "正式发布",
    "演示数据，只用于模拟设备",
    "演示固件数据不是编程器的固件，只能写入模拟设备，不能写入此编程器：%s",

    "编程器报告的固件版本 %s 比固件数据文件的版本 %s 新。确定要换成旧版本吗？",
    "未更新：编程器的固件保持不变。",
    "编程完成，正在校验……",
    "编程器的固件不完整！请保持编程器连接，并再次运行“下载更新”。",
    "编程器 %s 的固件不完整，需要再次更新。",
    "操作正在进行。现在停止，正在更新的编程器固件将不完整。确定要停止吗？",
    "操作已停止！",

    "Firmware Program Dialog",
    "Programming the Block...",
    "Firmware Verification Dialog",
    "Verify the Program Block...",
    "OK",

    "About",
    "Kelvor840GPX Device Firmware Upgrade Wizard.",
    "Version V5.0",
    "Release Date: 2019-04-10",
};

struct ResultEntry {
    UpgradeResult code;
    const char* text;
};

constexpr ResultEntry kResults[] = {
    {0, "操作成功！"},
    {3, "串口同通讯错误！"},
    {5, "不能打开或使用串口！"},
    {7, "初始化串口错误！"},
    {9, "清串口缓冲错误串口！"},
    {11, "读取串口状态出错！"},
    {13, "串口接收错误！"},
    {15, "串口接收超时！"},
    {35, "数据包校验和不正确！"},
    {37, "数据包长度与其指示不一致！"},
    {39, "数据包格式不对！"},
    {41, "命令错误或不认识！"},
    {43, "数据包的数据与其长度值不一致！"},
    {64, "擦除芯片失败！"},
    {67, "芯片不为空"},
    {69, "命令执行超时"},
    {71, "命令不正确或不认识"},
    {73, "编程过程出错，数据无法写入！"},
    {75, "编程时内部校验不对！"},
    {77, "总数据校验和不一致！"},
    {79, "写Security Byte出错！"},
    {96, "Flash损坏或出错!"},
};

constexpr const char* kOtherResult = "操作失败！";

}  // namespace

const UpgradeTexts& upgradeTexts() {
    return kTexts;
}

const char* ResultText(UpgradeResult code) {
    for (const ResultEntry& entry : kResults) {
        if (entry.code == code) return entry.text;
    }
    return kOtherResult;
}

std::string FormatUpperHex(const char* format, unsigned value) {
    std::string directive = format;
    // The texts come from a tradition whose %x prints upper-case digits.
    const size_t percent = directive.find('%');
    if (percent != std::string::npos) {
        const size_t conversion = directive.find_first_of("xX", percent);
        if (conversion != std::string::npos) directive[conversion] = 'X';
    }
    char out[256];
    const int n = std::snprintf(out, sizeof out, directive.c_str(), value);
    if (n < 0) return std::string();
    return std::string(
        out, static_cast<size_t>(n) < sizeof out ? static_cast<size_t>(n) : sizeof out - 1);
}

std::string FormatText(const char* format, const std::string& value) {
    return FormatTexts(format, {value});
}

std::string FormatTexts(const char* format, std::initializer_list<std::string> values) {
    std::string out = format;
    size_t from = 0;
    // A value's own "%s" is never taken for a directive.
    for (const std::string& value : values) {
        const size_t at = out.find("%s", from);
        if (at == std::string::npos) break;
        out.replace(at, 2, value);
        from = at + value.size();
    }
    return out;
}

}  // namespace kelvor::upgrade
