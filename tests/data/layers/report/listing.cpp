#include "store/UDM1.h"
#include "ui/main/window.h"
