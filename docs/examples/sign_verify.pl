#!/usr/bin/perl
# Signs a digest with a SoftSeal seal and verifies the signature, with
# RPC::XML (Debian package librpc-xml-perl).
#
#   KXOES_SERVER=127.0.0.1:9000 PIN_FILE=build/demo-seal-pin.txt SEAL_ID=demo \
#       perl docs/examples/sign_verify.pl
use strict;
use warnings;
use Digest::SHA qw(sha256);
use RPC::XML;
use RPC::XML::Client;

my $server   = $ENV{KXOES_SERVER} // '127.0.0.1:9000';
my $pin_file = $ENV{PIN_FILE}     // 'build/demo-seal-pin.txt';
my $seal_id  = $ENV{SEAL_ID}      // 'demo';

my $rpc = RPC::XML::Client->new("http://$server/RPC2");

# RPC::XML sends a Perl scalar that looks like a number as <int>; the server
# reads "Session" only as text, so every text value is wrapped explicitly.
sub text  { RPC::XML::string->new(shift) }
sub bytes { RPC::XML::base64->new(shift) }

# call(METHOD, KEY => VALUE, ...): the reply as a Perl list reference.
sub call {
    my ($method, @members) = @_;
    my $reply = $rpc->send_request($method, RPC::XML::struct->new(@members));
    die "$method: $reply\n" unless ref $reply;
    die "$method: " . $reply->string . "\n" if $reply->is_fault;
    return $reply->value;
}

sub check {
    my ($method, $reply) = @_;
    my $code = $reply->[0]{StatusCode};
    die "$method: $code $reply->[0]{StatusMsg}\n" unless grep { $code == $_ } 0, 1, 512;
    return $reply->[0];
}

call('GetOESPlugins');                          # the first listing loads the providers
my $session = call('OpenSession', OESName => text('SoftSeal'))->[0]{Session};
my @base = (OESName => text('SoftSeal'), Session => text($session));

open my $fh, '<', $pin_file or die "cannot read $pin_file: $!\n";
chomp(my $pin = <$fh> // '');
close $fh;
check(Login => call('Login', @base, PassWord => text($pin)));

my $digest = sha256("I agree.\n");
my $signed = check(Sign => call('Sign', @base, SealID => bytes($seal_id),
                                DigestData => bytes($digest)));
check(Verify => call('Verify', @base, DigestData => bytes($digest),
                     SignatureValue => bytes($signed->{SignatureValue})));
printf "signature of %d bytes verified\n", length $signed->{SignatureValue};

call('Logout', @base);
call('CloseSession', @base);
