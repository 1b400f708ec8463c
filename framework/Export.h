/*
 * Marks framework classes as exported while the library itself is built and as imported elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(COPRAVO_FRAMEWORK_BUILD)
#define FW_EXPORT Q_DECL_EXPORT
#else
#define FW_EXPORT Q_DECL_IMPORT
#endif
