#include "kit/dataset/table.h"
