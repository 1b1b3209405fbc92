// A fixture for tests that open databases from volumes written by the volume
// builder: the shared volume fixture (a scratch drive C: whose VOLS
// directory holds the volumes, the core resource file, a database list, and
// databases opened by code and closed at the end), where a code that is not
// listed opens nothing without failing the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/localfields.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/vxfile.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/volbuild/volbuild.h"

namespace dbtest {

using kvtest::PipeText;

class VolumeDbTest : public kvtest::VolumeTest {
  protected:
    // The directory of the volume with this label.
    std::string VolumeDir(const std::string& label) const { return Volume(label).string(); }

    // Opens the database by code (the list is started when needed); null
    // when it is not listed or does not open.
    VirtualDatabase_t* Open(const std::string& code) { return OpenIfListed(code); }
};

}  // namespace dbtest
