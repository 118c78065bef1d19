// What the pages and standard error are told about the input source, by session and by what
// is missing.
#include "main/commands_input.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace mewlin::app {
namespace {

using platform::evdev::Missing;
using platform::evdev::SourceKind;

TEST(InputSourceReport, SaysWhatIsSeenWhatIsMissingAndTheStepThatGrantsIt) {
    const struct {
        SourceKind kind;
        Missing missing;
        const char* source;
        const char* sees_part;
        const char* missing_part;  // empty: nothing missing
        const char* fix;
    } cases[] = {
        {SourceKind::x11, Missing::nothing, "x11", "X11 会话", "", ""},
        {SourceKind::evdev, Missing::nothing, "evdev", "所有程序中的按键都能看到", "", ""},
        {SourceKind::xwayland, Missing::no_access, "xwayland", "只有 X11 程序获得焦点时",
         "只允许 root 和 input 组读取",
         "在终端运行 sudo usermod -aG input $USER，然后注销并重新登录。"},
        {SourceKind::xwayland, Missing::no_keyboard, "xwayland", "通过 XWayland 运行",
         "找不到键盘设备", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto answer = nlohmann::json::parse(input_source_json({c.kind, c.missing}));
        EXPECT_EQ(answer["source"], c.source);
        EXPECT_FALSE(answer["label"].get<std::string>().empty());
        EXPECT_NE(answer["sees"].get<std::string>().find(c.sees_part), std::string::npos);
        const std::string missing = answer["missing"];
        if (*c.missing_part == '\0') {
            EXPECT_EQ(missing, "");
        } else {
            EXPECT_NE(missing.find(c.missing_part), std::string::npos) << missing;
        }
        EXPECT_EQ(answer["fix"], c.fix);

        // Standard error hears the same, except in an X11 session, where nothing is to say.
        const std::string note = input_source_note({c.kind, c.missing});
        EXPECT_EQ(note.empty(), c.kind == SourceKind::x11);
        if (*c.fix != '\0') {
            EXPECT_NE(note.find(c.fix), std::string::npos) << note;
        }
    }
}

}  // namespace
}  // namespace mewlin::app
