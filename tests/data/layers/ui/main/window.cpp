#include "store/UDM1.h"
#include "report/listing.h"
#include "kit/grid/view.h"
#include "app/shell.h"
