#pragma once

#include <QtCore/qglobal.h>

// The library hides every symbol but the server entry points and what C++ hosts and the
// tests that link it directly use: the control class, the skin and the type library.
#if defined(LUMISK_BUILD)
#define LUMISK_EXPORT Q_DECL_EXPORT
#else
#define LUMISK_EXPORT Q_DECL_IMPORT
#endif
