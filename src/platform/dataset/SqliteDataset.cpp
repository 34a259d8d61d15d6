#include "platform/dataset/SqliteDataset.h"
