#pragma once
// The file manager's endpoints under "/api/files/": list, download, read and
// save as text (64 KiB at most), delete, make a folder, rename within its
// folder. Each answers JSON, a text message or the file itself.

#include <cstddef>

constexpr size_t FILE_MANAGER_EDIT_LIMIT = 65536;

void handleFileManagerList();
void handleFileManagerDownload();
void handleFileManagerRead();
// Replaces the file whole: on any failure the old content stays.
void handleFileManagerSave();
void handleFileManagerDelete();
void handleFileManagerMkdir();
void handleFileManagerRename();
