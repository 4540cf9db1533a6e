#include "kit/dataset/row.h"
#include <string>
#include <QString>
#include "kit/text/codec.h"
