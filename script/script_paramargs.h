// The script machine's argument readers, lent to the parameter system when
// the script symbols start.
#pragma once

void Script_LendParamArgs();
