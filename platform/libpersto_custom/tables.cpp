// Default NVRAM configuration tables of the simulated phone: 16 main LIDs
// (0 to 15) and 8 custom LIDs (16 to 23), each a file under
// /mnt/vendor/nvdata/. See README.md for which are protected.
#include "nvram/nvram_config_tables.h"

#define TABLE_EXPORT __attribute__((visibility("default")))

extern "C" {

TABLE_EXPORT extern const NvramFileEntry g_akCFG_File[] = {
    {"/mnt/vendor/nvdata/main/file_00", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_01", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_02", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_03", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_04", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_05", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_06", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_07", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_08", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_09", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_10", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_11", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_12", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_13", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_14", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/main/file_15", "", 0, 1, 0, 0},
};
TABLE_EXPORT extern const NvramFileEntry g_akCFG_File_Custom[] = {
    {"/mnt/vendor/nvdata/custom/file_16", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/custom/file_17", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/custom/file_18", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/custom/file_19", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/custom/file_20", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/custom/file_21", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/custom/file_22", "", 0, 1, 0, 0},
    {"/mnt/vendor/nvdata/custom/file_23", "", 0, 1, 0, 0},
};
TABLE_EXPORT extern const int32_t g_i4CFG_File_Count = 16;
TABLE_EXPORT extern const int32_t g_i4CFG_File_Custom_Count = 8;
TABLE_EXPORT extern const int32_t iCustomBeginLID = 16;

TABLE_EXPORT extern const NvramProtectEntry g_akCFG_File_Protect[] = {
    {2, 1, 0, {0, 0}},   // protected, stored plain
    {3, 1, 1, {0, 0}},   // protected and encrypted
    {5, 0, 1, {0, 0}},   // encrypted only
    {3, 0, 0, {0, 0}},   // shadowed: the first entry of a LID decides
    {18, 1, 1, {0, 0}},  // custom LID, protected and encrypted
    {24, 1, 1, {0, 0}},  // one past the last LID: refused by the pass
};
TABLE_EXPORT extern const int32_t g_i4CFG_File_Protect_Count =
    sizeof(g_akCFG_File_Protect) / sizeof(g_akCFG_File_Protect[0]);
}
