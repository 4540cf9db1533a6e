#include "kit/grid/view.h"
#include "report/listing.h"
