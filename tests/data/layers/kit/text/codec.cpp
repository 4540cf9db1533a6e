#include "kit/dataset/table.h"
#include <QString>
#include "kit/grid/view.h"
