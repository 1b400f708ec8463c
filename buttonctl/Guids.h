#pragma once

#include <QUuid>

// The identity of the Lumisk control library. Hosts store these in their form data and
// the registry keeps them, so they were generated once and must never change.

namespace lumisk {

// {F0D9BC03-CABA-4184-A70F-A57D3F3E94D4}: type library Facetra 1.0
inline constexpr QUuid kLibId(0xF0D9BC03u, 0xCABA, 0x4184, 0xa7, 0x0f, 0xa5, 0x7d, 0x3f, 0x3e, 0x94, 0xd4);
// {57255C93-66A7-4F05-B8ED-0747EEE7AED8}: class command (a control), "Facetra.command"
inline constexpr QUuid kClsidCommand(0x57255C93u, 0x66A7, 0x4F05, 0xb8, 0xed, 0x07, 0x47, 0xee, 0xe7, 0xae, 0xd8);
// {D8E7E576-EDB5-4106-9E28-CE72D92AB5A7}: default interface _command (dual, hidden)
inline constexpr QUuid kIidCommand(0xD8E7E576u, 0xEDB5, 0x4106, 0x9e, 0x28, 0xce, 0x72, 0xd9, 0x2a, 0xb5, 0xa7);
// {3660C3FD-FD21-40C6-9181-6C3A77F1C46E}: event interface __command (dispatch-only, hidden, source)
inline constexpr QUuid kIidCommandEvents(0x3660C3FDu, 0xFD21, 0x40C6, 0x91, 0x81, 0x6c, 0x3a, 0x77, 0xf1, 0xc4, 0x6e);
// {9F015192-1F2C-45C4-A528-2A75C93EDAE3}: property page class Page
inline constexpr QUuid kClsidPage(0x9F015192u, 0x1F2C, 0x45C4, 0xa5, 0x28, 0x2a, 0x75, 0xc9, 0x3e, 0xda, 0xe3);
// {5989F74F-19FA-4F65-80EB-11DE90B6A9C4}: interface _Page
inline constexpr QUuid kIidPage(0x5989F74Fu, 0x19FA, 0x4F65, 0x80, 0xeb, 0x11, 0xde, 0x90, 0xb6, 0xa9, 0xc4);

inline constexpr const char* kProgIdCommand = "Facetra.command";
inline constexpr const char* kProgIdPage = "Facetra.Page";
inline constexpr const char* kTypeLibName = "Facetra";

} // namespace lumisk
