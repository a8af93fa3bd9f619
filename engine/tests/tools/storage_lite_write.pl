#!/usr/bin/perl
# Writes a Compound File with OLE::Storage_Lite: nested storages, empty, small and large
# streams, and enough siblings for a deep directory tree. Usage: storage_lite_write.pl OUT
use strict;
use warnings;
use OLE::Storage_Lite;

sub u { return OLE::Storage_Lite::Asc2Ucs($_[0]); }
sub file { return OLE::Storage_Lite::PPS::File->new(u($_[0]), $_[1]); }
sub dir { my ($name, @children) = @_; return OLE::Storage_Lite::PPS::Dir->new(u($name), undef, undef, \@children); }

my @siblings = map { file(sprintf("__substg1.0_%04X001F", $_), chr(65 + $_ % 26) x (37 * $_)) } 1 .. 40;
my $root = OLE::Storage_Lite::PPS::Root->new(undef, undef, [
    file("__properties_version1.0", "\x01" x 48),
    file("Big", join("", map { chr($_ % 251) } 1 .. 10000)),
    file("Empty", ""),
    dir("__recip_version1.0_#00000000", file("__substg1.0_3001001F", "r" x 100)),
    dir("Deep", dir("Deeper", file("x", "\x07" x 4096))),
    @siblings,
]);
$root->save($ARGV[0]) or die "cannot save $ARGV[0]";
