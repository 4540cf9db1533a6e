#include "ui/main/window.h"
#include "tests/store/temp_dir.h"
