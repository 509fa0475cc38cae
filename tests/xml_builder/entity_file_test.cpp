#include "xml_builder/entity_file.h"

#include <climits>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "entity_directory.h"

namespace {

/*
 * Which system identifiers are opened: relative paths that stay inside the
 * current directory and name a regular file. Absolute paths, ".." components,
 * URL schemes, symbolic links leading outside, directories, FIFOs, devices
 * and missing files are all refused (fd -1), and refusing a FIFO never blocks.
 */
TEST(EntityFile, OpensOnlyRegularFilesInsideTheCurrentDirectory)
{
    entity_directory dir;
    dir.write("inside.xml", "<in/>");
    dir.write("sub/nested.xml", "<nested/>");
    dir.write_outside("outside.xml", "<out/>");
    dir.symlink("link_in", "inside.xml");
    dir.symlink("link_out", "../outside.xml");
    dir.symlink("link_dev", "/dev/zero");
    dir.symlink("sub/link_up", "../inside.xml");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    const std::string absolute = dir.path() + "/inside.xml";

    struct row {
        std::string id;
        bool opened;
    };
    const row rows[] = {
        { "inside.xml", true },
        { "./inside.xml", true },
        { "sub/nested.xml", true },
        { "sub//nested.xml", true },
        { "link_in", true },
        { "sub/link_up", true }, // a link that stays inside is fine
        { absolute, false },
        { "/etc/passwd", false },
        { "../outside.xml", false },
        { "sub/../inside.xml", false },
        { "..", false },
        { "file:inside.xml", false },
        { "http://example.com/inside.xml", false },
        { "link_out", false },
        { "link_dev", false },
        { "fifo", false },
        { "sub", false },
        { ".", false },
        { "missing.xml", false },
        { "", false },
    };
    for (const row& r : rows) {
        const xml_builder_entity_file file = xml_builder_open_entity_file(r.id.c_str());
        EXPECT_EQ(file.fd >= 0, r.opened) << "system identifier '" << r.id << "'";
        if (file.fd >= 0)
            close(file.fd);
    }
    EXPECT_LT(xml_builder_open_entity_file(nullptr).fd, 0);
}

/*
 * The identity delivered with an open file is the file's device and inode,
 * the same through a symbolic link, so an entity that includes itself can be
 * recognised.
 */
TEST(EntityFile, DeliversTheIdentityOfTheFile)
{
    entity_directory dir;
    dir.write("inside.xml", "<in/>");
    dir.symlink("link_in", "inside.xml");
    const xml_builder_entity_file direct = xml_builder_open_entity_file("inside.xml");
    const xml_builder_entity_file linked = xml_builder_open_entity_file("link_in");
    ASSERT_GE(direct.fd, 0);
    ASSERT_GE(linked.fd, 0);
    EXPECT_EQ(direct.device, linked.device);
    EXPECT_EQ(direct.inode, linked.inode);
    close(direct.fd);
    close(linked.fd);
}

} // namespace
