#include "platform/dataset/Dataset.h"
