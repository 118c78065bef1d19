// The Xlib headers as this backend and its tests include them. Xlib defines Status as a macro,
// which would rename mewlin::Status in any header included after it; the backend uses int.
// Every X header goes here, before the #undef, since each of them uses the macro; defining it
// again first keeps this working when another header already included Xlib and removed it.
#pragma once

#define Status int

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>

#undef Status
