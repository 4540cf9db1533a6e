#include "kit/dataset/table.h"
#include "kit/text/codec.h"
#include <QWidget>
#include "store/UDM1.h"
#include "../../ui/main/window.h"
