#include "marc/recordbuilder.h"

void RecordBuilder::SetBookTiaomaInfo() {}
