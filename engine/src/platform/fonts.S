/* The two TrueType files, linked in as read-only data of the target's object format:
   PE for Windows, ELF elsewhere. */
#if defined(_WIN32)
    .section .rdata,"dr"
#else
    .section .rodata
#endif
    .balign 16
    .globl brevane_font_dejavu_sans
brevane_font_dejavu_sans:
    .incbin "DejaVuSans.ttf"
    .globl brevane_font_dejavu_sans_end
brevane_font_dejavu_sans_end:
    .balign 16
    .globl brevane_font_droid_sans_fallback
brevane_font_droid_sans_fallback:
    .incbin "DroidSansFallback.ttf"
    .globl brevane_font_droid_sans_fallback_end
brevane_font_droid_sans_fallback_end:
#if !defined(_WIN32)
    .section .note.GNU-stack,"",@progbits
#endif
