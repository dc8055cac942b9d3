/* int zolvaCallGuarded(void (*call)(void *), void *context, uint32_t *code)
 *
 * Calls call(context) inside a structured-exception scope: the C runtime's
 * __C_specific_handler asks zolvaGuardFilter (guarded_call.cpp) about any
 * exception raised within the call, and unwinds to .Lcaught. Returns 0 when
 * the call returned, 1 after an exception, whose code is then in *code.
 * g++ has no __try; this is the scope it would have written.
 */
    .text
    .p2align 4
    .globl zolvaCallGuarded
    .def zolvaCallGuarded; .scl 2; .type 32; .endef
    .seh_proc zolvaCallGuarded
zolvaCallGuarded:
    /* 32 bytes of home space for the callee, then `code` at 32(%rsp), where
       the filter finds it from the frame. Entry leaves %rsp 8 bytes off a
       16-byte boundary; 40 more put the call on one. */
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %r8, 32(%rsp)
    movq %rcx, %rax
    movq %rdx, %rcx
.Lbegin:
    call *%rax
    nop /* the return address must lie inside the scope */
.Lend:
    xorl %eax, %eax
    addq $40, %rsp
    ret
.Lcaught:
    movl $1, %eax
    addq $40, %rsp
    ret
    .seh_handler __C_specific_handler, @except
    .seh_handlerdata
    .long 1
    .rva .Lbegin, .Lend, zolvaGuardFilter, .Lcaught
    .text
    .seh_endproc
