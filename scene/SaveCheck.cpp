#include "scene/SaveCheck.h"

namespace {

SaveCheck* g_check = nullptr;

}  // namespace

void SetSaveCheck(SaveCheck* check) { g_check = check; }

bool CheckOutForSave(const char* path, int flags) { return g_check ? g_check->CheckOutForSave(path, flags) : true; }

bool CheckOutForEdit(const char* path, int flags) { return g_check ? g_check->CheckOutForEdit(path, flags) : true; }
