// The process-wide printer, installed by the host (or by the command line).
#include "canvas.h"

TPrinter* Printer = nullptr;
