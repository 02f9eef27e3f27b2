// Web Crypto for the save (crypto_webcrypto.cpp). Inputs are copied out of the module's memory
// before anything waits; the answer is written into the buffer the caller keeps for it. The
// browser offers crypto.subtle only to secure pages (https, or http from this machine): elsewhere
// every operation fails, and the game runs without saving.
mergeInto(LibraryManager.library, {
  $IdolguardCrypto: {
    subtle: function() {
      var c = typeof crypto != 'undefined' ? crypto : null;
      if (!c || !c.subtle) throw 'no Web Crypto here (the page must come over https or from localhost)';
      return c.subtle;
    },
    copy: function(ptr, size) { return HEAPU8.slice(ptr, ptr + size); },
    answer: function(promise, out, size, pending) {
      promise.then(function(result) {
        var bytes = new Uint8Array(result);
        if (bytes.length != size) throw 'unexpected answer size ' + bytes.length;
        HEAPU8.set(bytes, out);
        return 1;
      }).catch(function(e) {
        // A failed tag check is an expected answer ("damaged or another password"), not news.
        if (!(e && e.name == 'OperationError')) err('save: Web Crypto failed: ' + e);
        return 0;
      }).then(function(ok) { _idolguard_webcrypto_done(pending, ok); });
    },
  },

  idolguard_webcrypto_derive__deps: ['$IdolguardCrypto'],
  idolguard_webcrypto_derive: function(password, passwordSize, salt, saltSize, iterations, out, pending) {
    var promise;
    try {
      var subtle = IdolguardCrypto.subtle();
      var secret = IdolguardCrypto.copy(password, passwordSize);
      var saltBytes = IdolguardCrypto.copy(salt, saltSize);
      promise = subtle.importKey('raw', secret, 'PBKDF2', false, ['deriveBits']).then(function(key) {
        return subtle.deriveBits({name: 'PBKDF2', hash: 'SHA-256', salt: saltBytes, iterations: iterations >>> 0}, key, 256);
      });
    } catch (e) {
      promise = Promise.reject(e);
    }
    IdolguardCrypto.answer(promise, out, 32, pending);
  },

  idolguard_webcrypto_gcm__deps: ['$IdolguardCrypto'],
  idolguard_webcrypto_gcm: function(encrypt, key, iv, aad, aadSize, input, inputSize, out, outSize, pending) {
    var promise;
    try {
      var subtle = IdolguardCrypto.subtle();
      var params = {name: 'AES-GCM', iv: IdolguardCrypto.copy(iv, 12),
                    additionalData: IdolguardCrypto.copy(aad, aadSize), tagLength: 128};
      var data = IdolguardCrypto.copy(input, inputSize);
      promise = subtle.importKey('raw', IdolguardCrypto.copy(key, 32), 'AES-GCM', false, ['encrypt', 'decrypt'])
        .then(function(k) { return encrypt ? subtle.encrypt(params, k, data) : subtle.decrypt(params, k, data); });
    } catch (e) {
      promise = Promise.reject(e);
    }
    IdolguardCrypto.answer(promise, out, outSize, pending);
  },
});
