#include "platform/x11/virtual_keys.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace mewlin::platform::x11 {
namespace {

TEST(VirtualKeys, EveryKeysymMapsBackToItsVirtualKey) {
    int mapped = 0;
    for (int vk = 0; vk < 256; ++vk) {
        for (const KeySymValue sym : keysyms_for_vk(vk)) {
            EXPECT_EQ(vk_for_keysym(sym), vk) << "keysym 0x" << std::hex << sym;
            ++mapped;
        }
    }
    EXPECT_GT(mapped, 150);
    EXPECT_EQ(vk_for_keysym(XK_ISO_Level3_Shift), 0) << "AltGr is only a fallback";
}

TEST(VirtualKeys, CoversTheDrawnKeyboardAndTheSidedModifiers) {
    // Every code the stage's keyboard draws, plus the codes it folds onto them.
    const int drawn[] = {192, 49,  50,  51,  52,  53,  54,  55,  56,  57,  48,  189, 187, 8,  9,
                         81,  87,  69,  82,  84,  89,  85,  73,  79,  80,  219, 221, 220, 20, 65,
                         83,  68,  70,  71,  72,  74,  75,  76,  186, 222, 13,  90,  88,  67, 86,
                         66,  78,  77,  188, 190, 191, 161, 91,  32,  165, 163, 37,  38,  40, 39,
                         160, 162, 164, 92,  96,  105, 112, 123, 135, 46,  27};
    for (const int vk : drawn) EXPECT_FALSE(keysyms_for_vk(vk).empty()) << "vk " << vk;

    const struct {
        int vk;
        KeySymValue sym;
    } sided[] = {{160, XK_Shift_L},  {161, XK_Shift_R}, {162, XK_Control_L}, {163, XK_Control_R},
                 {164, XK_Alt_L},    {165, XK_Alt_R},   {91, XK_Super_L},    {92, XK_Super_R},
                 {65, XK_a},         {90, XK_z},        {48, XK_0},          {96, XK_KP_0},
                 {96, XK_KP_Insert}, {13, XK_KP_Enter}, {135, XK_F24}};
    for (const auto& s : sided) EXPECT_EQ(vk_for_keysym(s.sym), s.vk) << "vk " << s.vk;

    for (const int generic : {kVkShift, kVkControl, kVkMenu}) {
        EXPECT_TRUE(keysyms_for_vk(generic).empty()) << "derived from both sides";
    }
    EXPECT_EQ(fallback_keysyms_for_vk(165).front(), KeySymValue{XK_ISO_Level3_Shift});
    EXPECT_EQ(position_for_vk(65), "AC01");
    EXPECT_EQ(position_for_vk(186), "AC10");
    EXPECT_TRUE(position_for_vk(13).empty());
}

}  // namespace
}  // namespace mewlin::platform::x11
