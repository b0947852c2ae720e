/*
 * Supplies the Chinese wording for job files in one constant table, returned by reference.
 */
#include "editions/JobFileTexts.h"

namespace kelvor::editions {

namespace {
// Entries are matched by position, and %1 and %s places need different formatters, so neither may
// be exchanged.
constexpr JobFileTexts kChinese{
    "无法读取工程文件 %1：%2",
    "%1 不是工程文件：%2",
    "%1 不是工程文件：字段 \"format\" 不是 \"%2\"",
    "工程文件 %1 的版本为 %2；本程序只能读取 %3 及以下版本",
    "工程文件 %1：字段 \"%2\" 缺失或类型不对",
    "工程文件 %1：字段 \"%2\" 的值不正确：%3",
    "工程文件 %1：字段 \"chip\"：\"%2\" 不在芯片列表中",
    "无法写入工程文件 %1：%2（原文件保持不变）",

    "不是普通文件",
    "超出工程文件的大小",

    "无法写入生产记录 %1：%2",

    "> 目标文件 %s 在保存工程后已被修改（大小或时间不同）。",
    "> 目标文件 %s 在保存工程后已被修改（校验和不同）。",
    "目标文件在保存工程后已被修改。是否使用当前的文件？",
    "> 未使用目标文件 %s：它在保存工程后已被修改。",
};
}  // namespace

const JobFileTexts& jobFileTexts() {
    return kChinese;
}

}  // namespace kelvor::editions
