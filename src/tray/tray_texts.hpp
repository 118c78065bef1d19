// The texts the tray answers with when it cannot be built.
#pragma once

#include <string>
#include <string_view>

namespace mewlin::tray::texts {

inline constexpr std::string_view kTooltip = "Mewlin";

inline std::string icon_failed(std::string_view detail) {
    return "无法载入程序图标：" + std::string(detail);
}
inline constexpr std::string_view kNoIconFolder = "没有可写入图标的文件夹";
inline std::string menu_failed(std::string_view label) {
    return "无法创建托盘菜单项：" + std::string(label);
}
inline constexpr std::string_view kMenuFailed = "无法创建托盘菜单";
inline constexpr std::string_view kIndicatorFailed = "无法创建托盘图标";

}  // namespace mewlin::tray::texts
