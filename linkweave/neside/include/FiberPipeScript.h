#pragma once
// Fibre pipes in NE script files ("cfg-fiberpipe", command 0x620002): the
// export of every pipe with its fibres and the import that creates the new
// pipes, gives them ids and relates them to the cached fibres.
//
// A pipe is one command per chunk of its fibre list (parameters name,
// uniqueid, ctime "YYYY-MM-DD hh:mm:ss" UTC, creator, remarks, fibercnt,
// fiber); a chunk is closed once it exceeds 330 characters. A fibre item is
// "<A NE>&<port>&&<Z NE>&<port>" with the NEs by their physical ids and the
// port as "<big slot>-<board>-<port>[-<sub-slot>]", or a fibre's unique
// string. The import reads at most 501 pipe commands per call.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "FiberPipe.h"
#include "UtilMibPortIndex.h"
#include "VUDOScript.h"

constexpr uint32_t FIBER_SCRIPT_PIPE_CMD = 0x620002;
constexpr size_t FIBER_SCRIPT_PIPE_CHUNK = 330;
constexpr size_t FIBER_SCRIPT_PIPE_BATCH = 501;

// Writes the pipe list header, then reads the physical NE id map from
// `physical` and writes every pipe, the NEs named by their physical ids (0
// for an NE not in the map). 0, or the code of the pipe read (nothing
// written) or of the map read (the header written); -1 without the pipe
// manager.
uint64_t ExportFiberPipes(VUDO_script::ScriptFile& file, const NeIdMapSource& physical);
// Reads the next batch of pipe commands and creates what is new; the items
// of each pipe are resolved with the physical -> logical NE id map read from
// `logical` for that pipe (when it fails, the pipe's items relate nothing).
// 0; -1 without the pipe manager.
uint64_t ImportFiberPipes(VUDO_script::ScriptFile& file, const NeIdMapSource& logical);

// One pipe command with the chunk of its fibre list.
void WritePipeLine(VUDO_script::TScriptCmdRef& cmd, const TEFiberPipe& pipe, const std::string& fibers,
                   VUDO_script::ScriptFile& file);
// The pipe records and their items of a batch of commands; duplicate names
// (against stored pipes: reported on the line with 0x42008131) are left out.
uint32_t FillFiberPipeInfo(const std::vector<VUDO_script::TScriptCmdRef>& cmds, const std::vector<long>& lines,
                           std::vector<TEFiberPipe>& pipes, PipeItemMap& items, const std::string& fileName);
// Creates the pipes whose unique ids are new and the relations of the items,
// under the pipe manager's mutex for the whole run. When nothing is new the
// items are related to the stored pipes of their unique ids.
uint32_t CreateImportPipes(TEFiberPipeMgr& mgr, const std::vector<TEFiberPipe>& pipes, const PipeItemMap& items,
                           const NeIdMapSource& logical);
// `count` new ids: the gaps below the highest stored id first, then above it.
void AllocatePipeIds(size_t count, std::vector<int>& ids, const std::vector<TEFiberPipe>& stored);
uint32_t CreatePipesWithIds(const std::vector<int>& ids, const PipeItemMap& items, std::vector<TEFiberPipe>& pipes,
                            const NeIdMapSource& logical);
// Appends a relation (pipe, fibre) for every fibre the items name that is not
// in `related` (which grows with them). The first item decides: "&&" after
// its first character makes every item a port item, else a unique string.
void ParsePipeFiberList(const std::vector<std::string>& items, std::set<int>& related, int pipeId,
                        const NeIdMapSource& logical, std::vector<FiberPipeRel>& out);
// The A end of a port item ("<NE>&<port>+<...>"): false, the index
// incomplete, when it is not "<NE id>&<number>-<board>-<number>[-<number>]".
bool ParsePipePortText(const std::string& item, ns_utilmib::TNCPPortIndex& port, const NeIdMap& logical);
// Ids of the cached fibres with an end on one of the ports, sorted, once
// each; a port number matches on its low 16 bits (as the item carries it).
void GetFiberIdsByPorts(const std::list<ns_utilmib::TNCPPortIndex>& ports, std::vector<int>& out);
