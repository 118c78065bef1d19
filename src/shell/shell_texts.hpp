// Every text the window shell answers, in one place.
#pragma once

#include <string>
#include <string_view>

namespace mewlin::shell::texts {

inline std::string no_window(std::string_view label) {
    return "窗口不存在：" + std::string(label);
}
inline std::string cannot_create_window(std::string_view label) {
    return "无法创建窗口：" + std::string(label);
}
inline constexpr std::string_view kBadMessage = "消息格式无效";
inline constexpr std::string_view kBadResult = "命令结果无效";
inline constexpr std::string_view kExiting = "程序正在退出";
inline constexpr std::string_view kNotShown = "窗口尚未显示";
inline constexpr std::string_view kNotTransparent = "窗口无法设为透明";
inline constexpr std::string_view kNoNativeHandle = "无法取得窗口的原生句柄";
inline constexpr std::string_view kDownloadFailed = "文件保存失败";
inline constexpr std::string_view kChooseFile = "选择文件";
inline constexpr std::string_view kSupportedFiles = "支持的文件";

}  // namespace mewlin::shell::texts
