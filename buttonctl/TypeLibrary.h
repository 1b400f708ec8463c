#pragma once

#include "buttonctl/Export.h"
#include "framework/TypeInfo.h"

namespace lumisk {

// The type library Facetra 1.0: what hosts, property browsers and by-name callers read
// about the command control and its page. Built once, lives as long as the library.
LUMISK_EXPORT const fw::TypeLibInfo& typeLibrary();
LUMISK_EXPORT const fw::InterfaceInfo& commandInterface();
LUMISK_EXPORT const fw::InterfaceInfo& commandEvents();

} // namespace lumisk
