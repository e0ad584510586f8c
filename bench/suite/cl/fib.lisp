(defun fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
(format t (if (= (fib 27) 196418) "BENCH-OK~%" "BENCH-FAIL~%"))
