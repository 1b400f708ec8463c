/*
 * Defines the class factory interface's identifier and RefCounted's out-of-line destructor.
 */
#include "framework/Server.h"

namespace fw {

QUuid iidClassFactory() { return QUuid(0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46); }

RefCounted::~RefCounted() = default;

} // namespace fw
