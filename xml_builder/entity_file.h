// Safe opening of the files named by external entities (internal to the
// XML document builder).
#pragma once

#include <sys/types.h>

// An open external entity file and its identity.
struct xml_builder_entity_file {
    int fd; // open for reading, or -1 when the entity is skipped
    dev_t device; // identity of the file, to refuse an entity that includes itself
    ino_t inode;
};

// Opens `system_id` for reading when it is a relative path that stays inside
// the current directory: no absolute path, no ".." component, no URL scheme,
// no symbolic link leading outside, and a regular file (never a device, FIFO
// or directory). Anything else, like a file that does not exist, gives fd -1.
[[nodiscard]] xml_builder_entity_file xml_builder_open_entity_file(const char* system_id);
