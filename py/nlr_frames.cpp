// The jump-crossing rule, checked while compiling: a non-local jump (py/nlr.h) leaves every
// native frame between the raise and the handler without running destructors, so a record
// that the core keeps in such a frame must be trivially destructible. These are the records
// that frames crossed by a jump hold; a record that gains a destructor stops the build here.
// (An object with a destructor may live only in a frame that no jump can cross: one whose
// callees cannot raise, or the frame of the handler itself, below its nlr_push.)
#include <type_traits>

#include "py/bc.h"
#include "py/compile_internal.h"
#include "py/emitglue.h"
#include "py/lexer.h"
#include "py/map.h"
#include "py/nlr.h"
#include "py/objslice.h"
#include "py/parse.h"
#include "py/print.h"
#include "py/reader.h"
#include "py/seam.h"
#include "py/stream.h"
#include "py/vstr.h"

template <typename... T>
constexpr bool all_trivially_destructible = (std::is_trivially_destructible_v<T> && ...);

static_assert(all_trivially_destructible<
                  // handlers and clean-up steps: the frames they sit in are the ones a jump lands in
                  nlr_buf_t, nlr_jump_callback_node_t,
                  // buffers and sinks that native functions keep while calling code that raises
                  vstr_t, ks_print_t, ks_print_ext_t, ks_obj_iter_buf_t, ks_buffer_info_t, ks_map_t,
                  ks_stream_seek_t, ks_reader_t,
                  // the compiler's and the parser's working records
                  ks_parse_tree_t, compiler_t, ks_module_tables_t,
                  // the interpreter's frame and what it builds on the native stack
                  ks_code_state_t, ks_exc_stack_t, ks_bc_prelude_t, ks_obj_slice_t, ks_bound_slice_t>,
              "a record kept in a frame that a non-local jump crosses must be trivially destructible");
