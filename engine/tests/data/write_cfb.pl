#!/usr/bin/perl
# Writes a Compound File with OLE::Storage_Lite, an independent writer. Reads lines
# "PATH<TAB>HEX" from standard input (storages separated by '/'; a PATH ending in '/'
# is an empty storage) and writes the file named by the first argument.
use strict;
use warnings;
no warnings 'recursion';  # one level per storage of the deepest fixtures
use OLE::Storage_Lite;

my %root = (children => {}, order => []);
sub node_for {
    my ($parent, $name, $is_dir) = @_;
    if (!exists $parent->{children}{$name}) {
        $parent->{children}{$name} = $is_dir ? {children => {}, order => []} : {data => ''};
        push @{$parent->{order}}, $name;
    }
    return $parent->{children}{$name};
}
while (my $line = <STDIN>) {
    chomp $line;
    next if $line eq '';
    my ($path, $hex) = split /\t/, $line, 2;
    my $is_dir = $path =~ s{/$}{};
    my @names = split m{/}, $path;
    my $node = \%root;
    for my $i (0 .. $#names) {
        my $last = $i == $#names;
        $node = node_for($node, $names[$i], !$last || $is_dir);
    }
    $node->{data} = pack('H*', $hex // '') unless $is_dir;
}
sub build {
    my ($name, $node) = @_;
    return OLE::Storage_Lite::PPS::File->new(OLE::Storage_Lite::Asc2Ucs($name), $node->{data})
        if exists $node->{data};
    my @kids = map { build($_, $node->{children}{$_}) } @{$node->{order}};
    return OLE::Storage_Lite::PPS::Dir->new(OLE::Storage_Lite::Asc2Ucs($name), undef, undef, \@kids);
}
my @kids = map { build($_, $root{children}{$_}) } @{$root{order}};
my $root = OLE::Storage_Lite::PPS::Root->new(undef, undef, \@kids);
$root->save($ARGV[0]) or die "cannot write $ARGV[0]\n";
