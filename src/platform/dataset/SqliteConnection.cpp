#include "platform/dataset/SqliteConnection.h"
