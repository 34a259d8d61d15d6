#include "platform/dataset/SqliteTable.h"
