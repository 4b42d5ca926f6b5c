#pragma once

#include <QtGlobal>

/// This process's resident memory (working set on Windows) in KiB, or -1 where the
/// system does not tell.
qint64 ResidentKiB();
