#include "platform/dataset/SqliteQuery.h"
