// The texts the system operations answer with.
#pragma once

#include <string>
#include <string_view>

namespace mewlin::system::texts {

inline std::string no_executable(std::string_view detail) {
    return "找不到程序自身的路径：" + std::string(detail);
}
inline constexpr std::string_view kNotOwnDir = "不是本用户的文件夹";
inline std::string no_private_dir(std::string_view dir, std::string_view detail) {
    return "无法使用临时文件夹 " + std::string(dir) + "：" + std::string(detail);
}

inline std::string not_private(std::string_view dir, std::string_view detail) {
    return "无法把记录文件夹 " + std::string(dir) + " 设为仅本用户可读：" + std::string(detail);
}

inline std::string no_autostart_entry(std::string_view file) {
    return "错误：找不到开机自启项 " + std::string(file);
}
inline std::string cannot_remove_autostart(std::string_view detail) {
    return "无法删除开机自启项：" + std::string(detail);
}
inline std::string cannot_write_autostart(std::string_view detail) {
    return "无法写入开机自启项：" + std::string(detail);
}
inline constexpr std::string_view kPathNotUtf8 = "程序路径不是有效的 UTF-8 文本，无法设置开机自启";

inline constexpr std::string_view kProgramNotFound = "在 PATH 中找不到该程序";
inline std::string cannot_start(std::string_view program, std::string_view detail = {}) {
    std::string text = "无法启动 " + std::string(program);
    if (!detail.empty()) text += "：" + std::string(detail);
    return text;
}

inline constexpr std::string_view kNotWebAddress = "只能打开以 http:// 或 https:// 开头的网址";

}  // namespace mewlin::system::texts
