// A small input for the sample database DEBN (tools/volbuild/sample.h):
// twelve packages of a catalogue, an English translation list and a WordNet
// of a few noun senses, so that tests build DEBN in a moment.
#pragma once

#include "tools/volbuild/sample.h"

namespace kvtest {

namespace smallsample {

// Records in order: 1 base-files (admin), 2 gcc, 3 gdb, 4 golang-tool
// (devel), 5 gcc-doc (doc), 6 jedit (editors), 7 libbar1, 8 libfoo1 (libs),
// 9 bash (shells), 10 orphan (no section: unknown), 11 debianutils,
// 12 hello (utils). Years (PY): gdb 2019, libfoo1 2020, hello 2021.
inline constexpr char kPackages[] =
    "Package: bash\nVersion: 5.2.15-2+b2\nMaintainer: Matthias Klose <doko@debian.org>\n"
    "Pre-Depends: libc6 (>= 2.36)\nDepends: base-files (>= 2.1.12), debianutils (>= 5.6-0.1)\n"
    "Recommends: bash-completion (>= 20060301-0)\nDescription: GNU Bourne Again SHell\n"
    "Description-md5: 3522aa7b4374048d6450e348a5bb45d9\n"
    "Tag: interface::shell, role::program,\n implemented-in::c\nSection: shells\n"
    "Homepage: http://tiswww.case.edu/php/chet/bash/bashtop.html\n\n"
    "Package: base-files\nVersion: 12.4+deb12u5\nMaintainer: Santiago Vila <sanvila@debian.org>\n"
    "Description: Debian base system miscellaneous files\nDescription-md5: aaa\n"
    "Section: admin\n\n"
    "Package: debianutils\nVersion: 5.7-0.5~deb12u1\nMaintainer: Debian Developers <x@y>\n"
    "Depends: debianutils\nDescription: Miscellaneous utilities specific to Debian\n"
    "Section: utils\n\n"
    "Package: gcc\nVersion: 4:12.2.0-3\nMaintainer: Debian GCC Maintainers <gcc@x>\n"
    "Depends: cpp (= 4:12.2.0-3), gcc-12 (>= 12.2.0-1~)\nSuggests: gcc-doc\n"
    "Description: GNU C compiler\nTag: devel::compiler, role::program\nSection: devel\n\n"
    "Package: gdb\nVersion: 13.1+git20190615-3\nMaintainer: Hector Oron <zumbi@debian.org>\n"
    "Description: GNU Debugger\nSection: devel\n\n"
    "Package: golang-tool\nVersion: 2:1.19~1\nMaintainer: Debian Go Team <team+go@x>\n"
    "Description: a tool of the Go team\nDescription-md5: ccc\nSection: devel\n\n"
    "Package: gcc-doc\nVersion: 5:12.1.0-1\nMaintainer: Debian GCC Maintainers <gcc@x>\n"
    "Depends: gcc\nDescription: documentation for the GNU compiler\nSection: doc\n\n"
    "Package: jedit\nVersion: 5.6.0+dfsg-1\nMaintainer: J\xC3\xB6rg M\xC3\xBCller <j@x>\n"
    "Depends: default-jre | java-runtime\nDescription: plugin-based editor for programmers\n"
    "Description-md5: missing\nSection: editors\n\n"
    "Package: libfoo1\nVersion: 0.5+git20201231-1\nMaintainer: A <a@x>\n"
    "Depends: libfoo1, libbar1, python3:any\nDescription: foo library\nSection: libs\n\n"
    "Package: libbar1\nVersion: 1.0-1\nMaintainer: A <a@x>\nDepends: libfoo1 (>= 0.5)\n"
    "Description: bar library\nSection: libs\n\n"
    "Package: orphan\nVersion: 1\nDescription: a hard shell\n\n"
    "Package: hello\nVersion: 2.10+git20210301-3\nMaintainer: Santiago Vila <sanvila@debian.org>\n"
    "Depends: python3:any\nDescription: example package\nSection: utils\n";

// Each stanza repeats the Description-md5 its package has in kPackages (bash, and ccc for
// golang-tool), so change both together; aaa and missing have no stanza here. A line that holds
// only " ." is an empty line within a description, while a truly empty line ends the stanza. The
// three long literals join without a space into one word of 3 x 45 = 135 letters.
inline constexpr char kTranslations[] =
    "Package: bash\nDescription-md5: 3522aa7b4374048d6450e348a5bb45d9\n"
    "Description-en: GNU Bourne Again SHell\n Bash is an sh-compatible command language "
    "interpreter.\n .\n Bash also incorporates useful features\n from the Korn and C shells.\n\n"
    "Package: golang-tool\nDescription-md5: ccc\nDescription-en: a tool\n A word longer than a "
    "key: "
    "Pneumonoultramicroscopicsilicovolcanoconiosis"
    "Pneumonoultramicroscopicsilicovolcanoconiosis"
    "Pneumonoultramicroscopicsilicovolcanoconiosis end.\n";

// WordNet noun lines: the counts must agree with what follows them. In the 00000060 line, 02
// announces shell and command_interpreter, and 003 the pointers: two hypernyms (@), program and
// interface, and one whole it is part of (#p), interface again. Thus shell is reached by two paths
// from entity. The leading numbers serve as ids and are not byte positions: the first noun line
// starts at byte 12, not 10. A changed id must change in the pointers and in kIndex too.
inline constexpr char kData[] =
    "  1 licence\n"
    "00000010 03 n 01 entity 0 000 | that which exists\n"
    "00000020 03 n 01 software 0 001 @ 00000010 n 0000 | written programs\n"
    "00000030 03 n 02 program 0 computer_program 0 001 @ 00000020 n 0000 | instructions\n"
    "00000040 03 n 01 compiler 0 001 @ 00000030 n 0000 | a program that translates\n"
    "00000050 03 n 01 debugger 0 001 @ 00000030 n 0000 | a program that finds errors\n"
    "00000060 03 n 02 shell 0 command_interpreter 0 003 @ 00000030 n 0000 @ 00000070 n 0000 "
    "#p 00000070 n 0000 | a program that reads commands\n"
    "00000070 03 n 02 interface 0 user_interface 0 001 @ 00000010 n 0000 | how people use it\n"
    "00000080 03 n 01 compiler 0 001 @ 00000010 n 0000 | a person who compiles\n"
    "00000100 03 n 02 shell 0 hard_shell 0 001 @ 00000010 n 0000 | a hard outer covering\n";
// The ids at the end of a line are the word's senses in order, and the first number after n is how
// many there are. For compiler, sense 1 is 00000080, the person, and sense 2 is 00000040, the
// program; for shell the hard covering likewise comes before the command interpreter. Swapping the
// ids would renumber the senses.
inline constexpr char kIndex[] =
    "compiler n 2 1 @ 2 0 00000080 00000040  \n"
    "debugger n 1 1 @ 1 0 00000050  \n"
    "program n 1 1 @ 1 0 00000030  \n"
    "computer_program n 1 1 @ 1 0 00000030  \n"
    "shell n 2 1 @ 2 0 00000100 00000060  \n"
    "hard_shell n 1 1 @ 1 0 00000100  \n"
    "software n 1 1 @ 1 0 00000020  \n";

}  // namespace smallsample

// The inputs ("bookworm" lists) and the options the tests build them with
// (exploded terms from three terms on, so that the small thesaurus has some).
inline volbuild::SampleInputs SmallSampleInputs() {
    // Returned by value, so a test can alter its own inputs without touching another's.
    volbuild::SampleInputs in;
    in.packages = smallsample::kPackages;
    in.translations = {smallsample::kTranslations};
    // Data and index go in as a pair, since the index finds its senses by the ids in the data.
    in.wordnetData = smallsample::kData;
    in.wordnetIndex = smallsample::kIndex;
    // Agrees with the package versions, such as 12.4+deb12u5: bookworm is Debian 12.
    in.release = "bookworm";
    return in;
}

inline volbuild::SampleOptions SmallSampleOptions() {
    volbuild::SampleOptions opt;
    // Tied to the shape of kData: entity has four direct hyponyms and program three, but software
    // and interface only one each. Options not set here keep their defaults.
    opt.explodedMinimum = 3;
    return opt;
}

}  // namespace kvtest
