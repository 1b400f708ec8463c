#pragma once

#include "framework/TypeInfo.h"

namespace lumisk {

// The type library Facetra 1.0: what hosts, property browsers and by-name callers read
// about the command control and its page. Built once, lives as long as the library.
const fw::TypeLibInfo& typeLibrary();
const fw::InterfaceInfo& commandInterface();
const fw::InterfaceInfo& commandEvents();
const fw::InterfaceInfo& pageInterface();

} // namespace lumisk
