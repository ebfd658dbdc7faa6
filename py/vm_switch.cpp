// The interpreter built a second time with its cases behind a plain switch instead of the
// table of label addresses, so that both forms of dispatch keep compiling and the tests
// can run the same programs through each. Host builds only.
#ifdef QLN_HOST
#define KS_VM_COMPUTED_GOTO 0
#define KS_VM_FUNCTION_NAME ks_execute_bytecode_switch
#define KS_VM_FORM_NAME ks_vm_switch_dispatch_form
#include "py/vm.cpp"
#endif
