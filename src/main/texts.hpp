// Every text the host shows or answers, in one place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "update/update_texts.hpp"

namespace mewlin::app::texts {

inline constexpr std::string_view kProductName = "Mewlin";
inline constexpr std::string_view kVersion = update::texts::kCurrentVersion;

// The command line.
inline constexpr std::string_view kHelp =
    "用法：mewlin [选项]\n"
    "\n"
    "喵趣（Mewlin）：陪你打字的桌面小猫。不带选项时启动喵趣；它已在运行时，显示正在运行的小猫。\n"
    "\n"
    "选项：\n"
    "  -h, --help          显示本帮助并退出\n"
    "      --version       显示版本并退出\n"
    "      --settings      打开设置窗口\n"
    "      --quiet on|off  开启（on）或关闭（off）安静模式\n"
    "      --quit          让正在运行的喵趣退出\n"
    "      --display=显示  使用指定的 X 显示，例如 :0\n"
    "\n"
    "--settings 和 --quiet 交给正在运行的喵趣；它没有在运行时，先启动它。\n"
    "--quit 等到它退出为止；它没有在运行时以状态 1 结束。\n";
inline std::string usage_error(std::string_view what) {
    return "mewlin：" + std::string(what) + "\n请运行 “mewlin --help” 查看可用的选项。";
}
inline std::string unknown_option(std::string_view option) {
    return usage_error("未知选项 “" + std::string(option) + "”");
}
inline std::string extra_argument(std::string_view argument) {
    return usage_error("多余的参数 “" + std::string(argument) + "”");
}
inline std::string quiet_value(std::optional<std::string_view> value) {
    if (!value) return usage_error("--quiet 需要 on 或 off");
    return usage_error("--quiet 需要 on 或 off，而不是 “" + std::string(*value) + "”");
}
inline const std::string kQuitAlone = usage_error("--quit 不能与 --settings 或 --quiet 同用");
inline std::string bad_command_line(std::string_view detail) {
    return usage_error("命令行有误：" + std::string(detail));
}
inline constexpr std::string_view kNotRunning = "喵趣没有在运行。";
inline std::string cannot_reach(std::string_view detail) {
    return "无法联系正在运行的喵趣：" + std::string(detail);
}
inline constexpr std::string_view kNoSessionBus = "找不到会话总线（D-Bus）";
inline std::string did_not_quit(int seconds) {
    return "正在运行的喵趣在 " + std::to_string(seconds) + " 秒内没有退出。";
}

inline constexpr std::string_view kFatal = "喵趣无法启动";


inline std::string missing_command(std::string_view name) {
    return "命令不存在：" + std::string(name);
}

inline constexpr std::string_view kArgsNotObject = "命令参数无效：需要一个对象";
inline std::string missing_argument(std::string_view name) {
    return "缺少参数 " + std::string(name);
}
inline std::string bad_argument(std::string_view name, std::string_view wanted) {
    return "参数 " + std::string(name) + " 无效：需要" + std::string(wanted);
}
inline constexpr std::string_view kWantU32 = " 0 到 4294967295 的整数";
inline constexpr std::string_view kWantI32 = " -2147483648 到 2147483647 的整数";
inline constexpr std::string_view kWantBool = " true 或 false";
inline constexpr std::string_view kWantText = "文本";
inline constexpr std::string_view kWantTextArray = "文本数组";
inline std::string int_array(std::size_t max_count) {
    return "最多 " + std::to_string(max_count) + " 个整数的数组";
}
inline constexpr std::string_view kBadInputShape =
    "输入区域无效：需要 [x, y, 宽, 高] 四个一组，宽高为正，都在窗口范围内";

inline constexpr std::string_view kNoDisplay =
    "找不到 X11 显示（DISPLAY 未设置）。喵趣需要 X11 或 XWayland。";
inline std::string cannot_open_display(std::string_view name) {
    return "无法连接到 X11 显示 " + std::string(name);
}
// Lines on standard error start with the product's name, as other programs' do.
inline constexpr std::string_view kNotePrefix = "喵趣：";
inline constexpr std::string_view kWaylandNote =
    "喵趣：这是 Wayland 会话，喵趣通过 XWayland 运行。只有 X11 程序获得焦点时，猫才能看到你的按键"
    "和鼠标；猫能否留在其他窗口上方取决于你的合成器。";

inline constexpr std::string_view kNoInputPause = "输入监听无法暂停";
inline constexpr std::string_view kBadShortcutMode = "快捷键方式无效";

// Which input source is in use, what it sees, what is missing and the step that grants it.
inline constexpr std::string_view kSourceX11 = "X11";
inline constexpr std::string_view kSourceEvdev = "输入设备（evdev）";
inline constexpr std::string_view kSourceXWayland = "XWayland";
inline constexpr std::string_view kSeesX11 =
    "X11 会话：所有程序中的按键、鼠标按键和指针位置都能看到。";
inline constexpr std::string_view kSeesEvdev =
    "Wayland 会话：直接从输入设备读取按键和鼠标按键，所有程序中的按键都能看到；指针位置只在 "
    "X11 程序的窗口上方才能看到。";
inline constexpr std::string_view kSeesXWayland =
    "Wayland 会话：通过 XWayland 运行，只有 X11 程序获得焦点时才能看到按键和鼠标。";
inline constexpr std::string_view kMissingInputAccess =
    "无权读取键盘设备：/dev/input 中的设备只允许 root 和 input 组读取。";
inline constexpr std::string_view kFixInputAccess =
    "在终端运行 sudo usermod -aG input $USER，然后注销并重新登录。";
inline constexpr std::string_view kMissingKeyboard = "找不到键盘设备：/dev/input 中没有可读取的键盘。";

inline std::string asset_missing(std::string_view path) {
    return "文件不存在：" + std::string(path);
}
inline std::string asset_damaged(std::string_view path) {
    return "资源损坏：" + std::string(path);
}

inline constexpr std::string_view kBadFileName = "文件名无效：只能是不含路径的文件名";
inline std::string no_download_folder(std::string_view detail) {
    return "无法创建下载文件夹：" + std::string(detail);
}
inline constexpr std::string_view kBadFps = "帧率无效：需要 1 到 120 之间";
inline constexpr std::string_view kNoFrames = "没有可编码的画面";
inline constexpr std::string_view kTooManyFrames = "画面太多：最多 3600 帧";
inline std::string bad_frame(std::size_t index) {
    return "第 " + std::to_string(index + 1) + " 帧不是有效的 PNG 图像";
}
inline std::string frame_size_differs(std::size_t index) {
    return "第 " + std::to_string(index + 1) + " 帧的尺寸与第一帧不同";
}
inline constexpr std::string_view kEncoderDidNotStart = "无法启动编码器";
inline std::string encode_failed(std::string_view detail) {
    return "视频编码失败：" + std::string(detail);
}

}  // namespace mewlin::app::texts
