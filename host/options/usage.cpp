/*
 * Writes the command-line help to the host log as one straight run of calls, with no result and no
 * state kept. The text is typed by hand apart from the program name and two defaults taken from
 * board_config.h, so a changed option word, limit or other default has to be carried over here as
 * well. It must run while the logs are open, as main does before LogCloseAll.
 */
#include <string>

#include "log/log_api.h"
#include "options/options.h"
#include "platform/paths.h"

// The usage text, one INFO line per call, then three worked examples.
void PrintUsage(const char* programPath) {
    // main passes argv[0], which is null when argc is 0, a case its argc < 2 test lets through;
    // the empty string replaces it before FileNameOf is called.
    const std::string program = platform::FileNameOf(programPath != nullptr ? programPath : "");
    // name points into program's own buffer, so program must stay alive and unchanged until the
    // last example is printed.
    const char* name = program.c_str();

    // clang-format off
    HOST_LOG(LOG_INFO, "Call format: %s [dll=FileDLL] [makeimage=FileIni saveimage=FileBin] [([index=Index] [blocktest|blocktestl2] [6412] [testsdram] [zerosdram] [skipcheckleveltime] [skipassert] [skipzerofillvars] [startfromflash] [syncbywdt] [waitrestart] (image=FileImage|outfile=FileOut) |ip=IP[:Port])]...[([index=Index] [blocktest] [6412] [testsdram] [zerosdram] [skipcheckleveltime] [skipassert] [skipzerofillvars] [startfromflash] [syncbywdt] [waitrestart] (image=FileImage|outfile=FileOut|noload) |ip=IP[:Port])] [waitonexit]\n", name);
    HOST_LOG(LOG_INFO, "Where: [] - may be absent, (Case0|Case1) - must select one of CaseN\n");
    HOST_LOG(LOG_INFO, "FileDLL - path and filename of VEXO.dll (by default 'VEXO.dll');\n");
    HOST_LOG(LOG_INFO, "FileIni - path and filename of ini-file for create image (by default '');\n");
    HOST_LOG(LOG_INFO, "FileBin - path and filename for save image-file (by default '');\n");
    HOST_LOG(LOG_INFO, "FileImage - path and filename of image-file for loading to board (by default '');\n");
    HOST_LOG(LOG_INFO, "FileOut - path and filename of out-file for loading to board (by default '');\n");
    // Like "image=" and "outfile=", this word closes the current board, so board options after it
    // go to the next record.
    HOST_LOG(LOG_INFO, "noload - don't load board, attach to already working board (by default disabled);\n");
    HOST_LOG(LOG_INFO, "6412 - board has CPU TMS6412 (by default TMS6713);\n");
    HOST_LOG(LOG_INFO, "6424 - board has CPU TMS6424 (by default TMS6713);\n");
    HOST_LOG(LOG_INFO, "testsdram - test SDRAM before use it (by default disabled);\n");
    HOST_LOG(LOG_INFO, "zerosdram - fill SDRAM by zeros before use it (by default disabled);\n");
    HOST_LOG(LOG_INFO, "skipcheckleveltime - ignore timelevel overtime (by default disabled);\n");
    HOST_LOG(LOG_INFO, "skipassert - don't halt by ASSERT (by default disabled);\n");
    HOST_LOG(LOG_INFO, "skipzerofillvars - don't fill vars by zeros during loading (by default disabled);\n");
    HOST_LOG(LOG_INFO, "startfromflash - start loading from flash (by default disabled);\n");
    HOST_LOG(LOG_INFO, "syncbywdt - sync by WDT (by default disabled);\n");
    HOST_LOG(LOG_INFO, "waitrestart - wait restart of board,then attach to it (by default disabled);\n");
    HOST_LOG(LOG_INFO, "Index - index of board in PCI-boards array (by default BoardNumber);\n");
    HOST_LOG(LOG_INFO, "blocktest - execute test of block operations with board exchange buffer (by default disabled);\n");
    HOST_LOG(LOG_INFO, "blocktestl2 - execute test of block operations with whole board L2, board reset (by default disabled);\n");
    // Each mode word replaces the mode bits and leaves the others alone: "sx" turns the default
    // flags 0x17 into 0x14, and "r" turns them into 0x90.
    HOST_LOG(LOG_INFO, "  sx - set-xor (by default sxwrc);\n");
    HOST_LOG(LOG_INFO, "  wr - write-read (by default sxwrc);\n");
    HOST_LOG(LOG_INFO, "  wrc - write-read-compare (by default sxwrc);\n");
    HOST_LOG(LOG_INFO, "  sxwr - set-xor-write-read (by default sxwrc);\n");
    HOST_LOG(LOG_INFO, "  sxwrc - set-xor-write-read-compare (by default sxwrc);\n");
    HOST_LOG(LOG_INFO, "  r - readonly (by default sxwrc);\n");
    HOST_LOG(LOG_INFO, "  w - writeonly (by default sxwrc);\n");
    HOST_LOG(LOG_INFO, "  bydriver - execute test by driver (by default bydriver);\n");
    HOST_LOG(LOG_INFO, "  bydll - execute test by DLL thread (by default bydriver);\n");
    HOST_LOG(LOG_INFO, "  byappl - execute test by application (by default bydriver);\n");
    HOST_LOG(LOG_INFO, "  stepiter=N - execute N iteration of test in one step (by default %u);\n", kDefaultStepIterations);
    HOST_LOG(LOG_INFO, "  stopbyerror - execute block of iteration stoppped by error (by default disable);\n");
    HOST_LOG(LOG_INFO, "  usenotints - disable ints operation during test (dy default enable);\n");
    HOST_LOG(LOG_INFO, "  disintsalliters - disable ints during all step iterations (dy default enable);\n");
    HOST_LOG(LOG_INFO, "  emulintdurwr - emulate interrupt during write block (dy default disable);\n");
    HOST_LOG(LOG_INFO, "  messize=N - test message size is N bytes [12;2048] (by default %u);\n", kDefaultMesSize);
    HOST_LOG(LOG_INFO, "  bufsize=N - test buffer size is N bytes [20;16*1024] (by default all board buffer);\n");
    HOST_LOG(LOG_INFO, "  tmsaddr=N - test buffer address is N (by default address of board buffer);\n");
    // The suffix multiplies by 1024, 1048576 or 1073741824, so "2m" gives 2097152 bytes, while
    // "2g" exceeds the 1 GiB limit and is refused.
    HOST_LOG(LOG_INFO, "  testsize=(N|Nk|Nm|Ng) - test buffer size is N bytes (kilobytes,megabytes,gigabytes) [16;1*Gb] (by default 16 Mb);\n");
    HOST_LOG(LOG_INFO, "  aftermasterpause=N - pause N ns after master transfer (by default use driver default pause);\n");
    HOST_LOG(LOG_INFO, "IP - ip-address of board for debug connection (by default 0.0.0.0);\n");
    HOST_LOG(LOG_INFO, "Port - port for debug connection (by default 22222);\n");
    HOST_LOG(LOG_INFO, "waitonexit - wait press any key before exit (by default disabled).\n");
    // Every record starts from the defaults, so flags set for board 0 don't carry over and have to
    // be repeated for board 1.
    HOST_LOG(LOG_INFO, "Next block of board load options init board 1, 2,...\n");
    HOST_LOG(LOG_INFO, "For example:\n");

    HOST_LOG(LOG_INFO, "%s dll=/usr/lib/vexo/VEXO.dll makeimage=boards.ini saveimage=boards.img\n", name);
    HOST_LOG(LOG_INFO, "  use the library /usr/lib/vexo/VEXO.dll and make image-file boards.img from ini-file boards.ini;\n");
    // Here "index=1" and "6412" fill record 0 and "image=" closes it, raising the count to 1.
    // Record 1 has no index yet, so "ip=" stores its address there and closes it, giving two
    // boards.
    HOST_LOG(LOG_INFO, "%s index=1 6412 image=dsp6412.img ip=192.168.1.20:22222\n", name);
    HOST_LOG(LOG_INFO, "  board 0 is PCI board with index 1 and CPU TMS6412, loaded from image-file dsp6412.img;\n");
    HOST_LOG(LOG_INFO, "  board 1 is network board at ip-address 192.168.1.20, port 22222;\n");
    // No index is given, so closing the board sets it to 0. The test flags stay at 0x17: set-xor,
    // write-read, compare and interrupts on, with both executor bits clear, which selects the
    // driver.
    HOST_LOG(LOG_INFO, "%s blocktest image=dsp6713.img\n", name);
    HOST_LOG(LOG_INFO, "  board 0 is PCI board 0 loaded from image-file dsp6713.img, then the test of block operations\n");
    HOST_LOG(LOG_INFO, "  with its exchange buffer runs (set-xor-write-read-compare, executed by driver).\n");
    // clang-format on
}
