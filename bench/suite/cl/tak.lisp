(defun tak (x y z)
  (if (< y x) (tak (tak (- x 1) y z) (tak (- y 1) z x) (tak (- z 1) x y)) z))
(format t (if (= (tak 24 16 8) 9) "BENCH-OK~%" "BENCH-FAIL~%"))
