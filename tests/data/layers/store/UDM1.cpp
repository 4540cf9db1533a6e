#include "UDM1.h"
#include "kit/dataset/row.h"
#include "kit/grid/view.h"
  #  include <QtWidgets/QWidget>
#include <vector>
